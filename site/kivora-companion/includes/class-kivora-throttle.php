<?php
/**
 * Per-address rates for what a person does seldom (failed sign-ins,
 * registrations, guest comments, counter hits, refused speech texts). A
 * count lives in the object cache when the site has a persistent one, else
 * in a transient; each count expires with its window.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Throttle {

	const GROUP = 'kivora_throttle';

	/** The client's address as the web server saw it (proxies are the site's business: filter it). */
	public static function address() {
		$address = isset( $_SERVER['REMOTE_ADDR'] ) ? (string) $_SERVER['REMOTE_ADDR'] : '';
		return (string) apply_filters( 'kivora_client_address', $address );
	}

	/** Whether the address is exempt from every rate (none is, unless a filter says so). */
	private static function exempt( $address ) {
		return (bool) apply_filters( 'kivora_throttle_exempt', false, $address );
	}

	private static function key( $bucket, $address, $seconds ) {
		$window = intdiv( time(), max( 1, $seconds ) );
		return 'kivora_t_' . substr( md5( $bucket . '|' . $address . '|' . $window ), 0, 20 );
	}

	private static function read( $key ) {
		if ( wp_using_ext_object_cache() ) {
			return (int) wp_cache_get( $key, self::GROUP );
		}
		return (int) get_transient( $key );
	}

	/** Whether the address has used up the rate $name in the current window. */
	public static function exceeded( $name, $bucket = '' ) {
		$address = self::address();
		if ( self::exempt( $address ) ) {
			return false;
		}
		list( $limit, $seconds ) = Kivora_Settings::get( 'rate_' . $name );
		return self::read( self::key( $name . $bucket, $address, $seconds ) ) >= $limit;
	}

	/** Counts one hit of $name for the address. */
	public static function hit( $name, $bucket = '' ) {
		$address = self::address();
		if ( self::exempt( $address ) ) {
			return;
		}
		list( , $seconds ) = Kivora_Settings::get( 'rate_' . $name );
		self::add( self::key( $name . $bucket, $address, $seconds ), $seconds );
	}

	/** Whether the address has counted "count_per_address" hits of this bucket within the counting window. */
	public static function exceeded_count( $bucket ) {
		$address = self::address();
		if ( self::exempt( $address ) ) {
			return false;
		}
		$seconds = Kivora_Settings::get( 'count_window' );
		return self::read( self::key( 'count' . $bucket, $address, $seconds ) ) >= Kivora_Settings::get( 'count_per_address' );
	}

	public static function hit_count( $bucket ) {
		$address = self::address();
		if ( self::exempt( $address ) ) {
			return;
		}
		self::add( self::key( 'count' . $bucket, $address, Kivora_Settings::get( 'count_window' ) ), Kivora_Settings::get( 'count_window' ) );
	}

	private static function add( $key, $seconds ) {
		if ( wp_using_ext_object_cache() ) {
			if ( false === wp_cache_add( $key, 1, self::GROUP, $seconds ) ) {
				wp_cache_incr( $key, 1, self::GROUP );
			}
			return;
		}
		set_transient( $key, self::read( $key ) + 1, $seconds );
	}

	/** The 429 answer, with when to come back. */
	public static function refusal( $name ) {
		list( , $seconds ) = Kivora_Settings::get( 'rate_' . $name );
		$wait  = $seconds - time() % $seconds;
		$error = Kivora_Messages::error( 'kivora_too_many_requests', 'طلبات كثيرة من هذا العنوان. حاول مرة أخرى بعد قليل.', 429 );
		$error->add_data( array( 'status' => 429, 'retry_after' => $wait ) );
		return $error;
	}
}
