<?php
/**
 * Answers a shared cache may keep.
 *
 * Every anonymous REST GET that succeeds (lists, an article, comments,
 * sections, search, related articles) goes out as
 *   Cache-Control: public, max-age=0, s-maxage=<lifetime>
 * with an ETag, so that a page cache or CDN in front of the site answers
 * the readers' repeated requests and the reader's own client revalidates.
 * Everything else (signed in, a password sent for a protected article, an
 * error, a write) is "no-store, private".
 *
 * New and edited articles and new comments are not purged: cached pages
 * outlive them by at most the lifetime (60 s by default), well inside the
 * reader's three-minute poll. The lifetime is the option
 * "kivora_cache_shared_lifetime" (seconds, 0 turns shared caching off),
 * or the constant KIVORA_CACHE_SHARED_LIFETIME, and then the filter of the
 * same name.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Cache {

	const OPTION           = 'kivora_cache_shared_lifetime';
	const DEFAULT_LIFETIME = 60;
	const MAX_LIFETIME     = 600;

	/** Set on the request when its answer may be kept by a shared cache. */
	const ATTRIBUTE = 'kivora_shared_cache';

	/** @var bool Whether the REST answer being served is a public one. */
	private static $public = false;

	public static function init() {
		add_action( 'init', array( __CLASS__, 'register_setting' ) );
		add_filter( 'rest_post_dispatch', array( __CLASS__, 'headers' ), 100, 3 );
		// After WordPress's CORS headers (priority 10), which add "Vary: Origin".
		add_filter( 'rest_pre_serve_request', array( __CLASS__, 'vary' ), 100, 4 );
		add_filter( 'rest_pre_echo_response', array( __CLASS__, 'validator' ), 100, 3 );
		// WordPress's own headers for a signed-in REST answer ("no-cache")
		// still let a shared cache keep it.
		add_filter( 'nocache_headers', array( __CLASS__, 'personal' ) );
	}

	public static function personal( $headers ) {
		if ( defined( 'REST_REQUEST' ) && REST_REQUEST ) {
			$headers['Cache-Control'] = 'no-cache, must-revalidate, max-age=0, no-store, private';
		}
		return $headers;
	}

	/** The lifetime is a setting an administrator may change over REST (/wp/v2/settings). */
	public static function register_setting() {
		register_setting(
			'general',
			self::OPTION,
			array(
				'type'              => 'integer',
				'description'       => 'Seconds a shared cache may keep an anonymous answer (0: none).',
				'default'           => self::DEFAULT_LIFETIME,
				'show_in_rest'      => true,
				'sanitize_callback' => static function ( $value ) {
					return max( 0, min( self::MAX_LIFETIME, (int) $value ) );
				},
			)
		);
	}

	/** Seconds a shared cache may keep an anonymous answer; 0 when it must not. */
	public static function lifetime() {
		$value = defined( 'KIVORA_CACHE_SHARED_LIFETIME' ) ? KIVORA_CACHE_SHARED_LIFETIME : get_option( self::OPTION, self::DEFAULT_LIFETIME );
		$value = (int) apply_filters( self::OPTION, is_numeric( $value ) ? (int) $value : self::DEFAULT_LIFETIME );
		return max( 0, min( self::MAX_LIFETIME, $value ) );
	}

	/** Whether the answer to $request, with $status, is the same for every anonymous reader. */
	public static function is_public( WP_REST_Request $request, $status ) {
		if ( ! in_array( $request->get_method(), array( 'GET', 'HEAD' ), true ) || 200 !== (int) $status ) {
			return false;
		}
		if ( is_user_logged_in() || '' !== (string) $request->get_header( 'authorization' ) ) {
			return false;
		}
		// A protected article's body comes with its password; a browser's
		// cross-origin answer carries CORS headers made for its origin.
		if ( null !== $request->get_param( 'password' ) || '' !== (string) $request->get_header( 'origin' ) ) {
			return false;
		}
		return self::lifetime() > 0;
	}

	public static function headers( $response, $server, $request ) {
		if ( ! ( $response instanceof WP_HTTP_Response ) || ! ( $request instanceof WP_REST_Request ) ) {
			return $response;
		}
		self::$public = self::is_public( $request, $response->get_status() );
		$response->header(
			'Cache-Control',
			self::$public ? 'public, max-age=0, s-maxage=' . self::lifetime() : 'no-store, private'
		);
		return $response;
	}

	/**
	 * A public answer varies on nothing but its encoding. JSON goes out
	 * compressed to a client that takes gzip (PHP adds "Vary:
	 * Accept-Encoding"), so a cache in front keeps the small form.
	 */
	public static function vary( $served, $result, $request, $server ) {
		if ( headers_sent() ) {
			return $served;
		}
		if ( self::$public ) {
			header_remove( 'Vary' );
		}
		$accepts = strtolower( (string) ( $_SERVER['HTTP_ACCEPT_ENCODING'] ?? '' ) );
		if ( ! $served && false !== strpos( $accepts, 'gzip' ) && ! ini_get( 'zlib.output_compression' ) ) {
			ini_set( 'zlib.output_compression', '1' );
			ini_set( 'zlib.output_compression_level', '6' );
		}
		return $served;
	}

	/** Adds the ETag of a public answer and answers 304 when the client already holds it. */
	public static function validator( $data, $server, $request ) {
		if ( ! self::$public || headers_sent() ) {
			return $data;
		}
		$etag = '"' . md5( (string) wp_json_encode( $data ) ) . '"';
		header( 'ETag: ' . $etag );
		if ( self::matches( $_SERVER['HTTP_IF_NONE_MATCH'] ?? '', $etag ) ) {
			status_header( 304 );
			return null;
		}
		return $data;
	}

	/** Weak comparison of If-None-Match (a list, or "*") with $etag. */
	public static function matches( $header, $etag ) {
		$header = trim( (string) $header );
		if ( '' === $header || strlen( $header ) > 4096 ) {
			return false;
		}
		if ( '*' === $header ) {
			return true;
		}
		foreach ( explode( ',', $header ) as $candidate ) {
			$candidate = trim( $candidate );
			if ( 0 === strpos( $candidate, 'W/' ) ) {
				$candidate = substr( $candidate, 2 );
			}
			// A compressing server may have added its own suffix ("-gzip").
			if ( $candidate === $etag || str_replace( '-gzip"', '"', $candidate ) === $etag ) {
				return true;
			}
		}
		return false;
	}
}
