<?php
/**
 * View, reaction and share counters: POST /kivora/v1/view/<id>,
 * /kivora/v1/react/<id>?type=<kind>&action=add|remove and /kivora/v1/share/<id>.
 *
 * Counters count readers, not requests. The reader sends its random reader
 * id in the X-Kivora-Reader header (a client that sends none is its
 * address): a view or share counts once per reader and post within the
 * "count_window", and a reader holds at most one reaction per post, so
 * "remove" takes back only that reader's own "add". A hit that does not
 * count is answered 200 with the unchanged counts and writes nothing. An
 * address counts at most "count_per_address" views (and shares) of a post
 * within the window, whatever reader ids it sends.
 *
 * Each change is one UPDATE statement computed by the database, so
 * concurrent requests never overwrite each other's increments.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Counters {

	const NS = 'kivora/v1';

	public static function init() {
		add_action( 'rest_api_init', array( __CLASS__, 'routes' ) );
	}

	public static function routes() {
		$id_arg = array(
			'id' => array(
				'type'     => 'integer',
				'required' => true,
			),
		);
		register_rest_route(
			self::NS,
			'/view/(?P<id>\d+)',
			array(
				'methods'             => 'POST',
				'callback'            => array( __CLASS__, 'view' ),
				'permission_callback' => '__return_true',
				'args'                => $id_arg,
			)
		);
		register_rest_route(
			self::NS,
			'/share/(?P<id>\d+)',
			array(
				'methods'             => 'POST',
				'callback'            => array( __CLASS__, 'share' ),
				'permission_callback' => '__return_true',
				'args'                => $id_arg,
			)
		);
		// "type" and "action" are checked in the callback rather than by the
		// route's schema so that a wrong value gets an Arabic message.
		register_rest_route(
			self::NS,
			'/react/(?P<id>\d+)',
			array(
				'methods'             => 'POST',
				'callback'            => array( __CLASS__, 'react' ),
				'permission_callback' => '__return_true',
				'args'                => $id_arg,
			)
		);
	}

	public static function view( WP_REST_Request $request ) {
		return self::count_once( $request, Kivora_Store::MARK_VIEW, Kivora_Post_Data::META_VIEWS, 'views' );
	}

	public static function share( WP_REST_Request $request ) {
		return self::count_once( $request, Kivora_Store::MARK_SHARE, Kivora_Post_Data::META_SHARES, 'shares' );
	}

	private static function count_once( WP_REST_Request $request, $kind, $meta_key, $answer_key ) {
		global $wpdb;
		$post = self::published_post( $request['id'] );
		if ( is_wp_error( $post ) ) {
			return $post;
		}
		$unchanged = rest_ensure_response( array( $answer_key => Kivora_Post_Data::count( $post->ID, $meta_key ) ) );
		$table     = Kivora_Store::marks_table();
		$reader    = Kivora_Store::reader();
		$now       = time();
		$since     = $now - Kivora_Settings::get( 'count_window' );
		// Read first: a repeated hit costs no write.
		$at = $wpdb->get_var( $wpdb->prepare( "SELECT at FROM $table WHERE post_id = %d AND reader = UNHEX(%s) AND kind = %d", $post->ID, $reader, $kind ) );
		if ( null !== $at && (int) $at > $since ) {
			return $unchanged;
		}
		if ( Kivora_Throttle::exceeded( 'counter_hits' ) ) {
			return Kivora_Throttle::refusal( 'counter_hits' );
		}
		$bucket = '|' . $kind . '|' . $post->ID;
		if ( Kivora_Throttle::exceeded_count( $bucket ) ) {
			return $unchanged;
		}
		// Of two requests of one reader at once, only the one that moves the mark counts.
		$moved = $wpdb->query(
			$wpdb->prepare(
				"INSERT INTO $table (post_id, reader, kind, value, at) VALUES (%d, UNHEX(%s), %d, 0, %d)
				 ON DUPLICATE KEY UPDATE at = IF(at > %d, at, VALUES(at))",
				$post->ID,
				$reader,
				$kind,
				$now,
				$since
			)
		);
		if ( ! $moved ) {
			return $unchanged;
		}
		Kivora_Throttle::hit( 'counter_hits' );
		Kivora_Throttle::hit_count( $bucket );
		$value = self::change( $post->ID, $meta_key, 1 );
		return is_wp_error( $value ) ? $value : rest_ensure_response( array( $answer_key => $value ) );
	}

	/**
	 * Answers every reaction count of the post, so the changed kind is under
	 * its own key: {"like": 0, "love": 4, ...}. A reader's "add" of another
	 * kind moves that reader's reaction; a "remove" of a kind the reader does
	 * not hold changes nothing.
	 */
	public static function react( WP_REST_Request $request ) {
		global $wpdb;
		$type   = $request->get_param( 'type' );
		$action = $request->get_param( 'action' );
		if ( ! is_string( $type ) || ! in_array( $type, Kivora_Post_Data::REACTIONS, true ) ) {
			return Kivora_Messages::error( 'kivora_invalid_reaction', 'نوع التفاعل غير معروف.', 400 );
		}
		if ( 'add' !== $action && 'remove' !== $action ) {
			return Kivora_Messages::error( 'kivora_invalid_action', 'الإجراء المطلوب على التفاعل غير معروف.', 400 );
		}
		$post = self::published_post( $request['id'] );
		if ( is_wp_error( $post ) ) {
			return $post;
		}
		$table  = Kivora_Store::marks_table();
		$reader = Kivora_Store::reader();
		$index  = array_search( $type, Kivora_Post_Data::REACTIONS, true ) + 1;
		$held   = (int) $wpdb->get_var( $wpdb->prepare( "SELECT value FROM $table WHERE post_id = %d AND reader = UNHEX(%s) AND kind = %d", $post->ID, $reader, Kivora_Store::MARK_REACTION ) );
		$add    = 'add' === $action;
		if ( ( $add && $held === $index ) || ( ! $add && $held !== $index ) ) {
			return rest_ensure_response( self::reactions( $post->ID ) );
		}
		if ( Kivora_Throttle::exceeded( 'counter_hits' ) ) {
			return Kivora_Throttle::refusal( 'counter_hits' );
		}
		$mark = array( $post->ID, $reader, Kivora_Store::MARK_REACTION );
		if ( $add ) {
			// Only the request that really changes the reader's mark changes a count.
			if ( $held ) {
				$changed = $wpdb->query( $wpdb->prepare( "UPDATE $table SET value = %d, at = %d WHERE post_id = %d AND reader = UNHEX(%s) AND kind = %d AND value = %d", $index, time(), ...array_merge( $mark, array( $held ) ) ) );
			} else {
				$changed = $wpdb->query( $wpdb->prepare( "INSERT IGNORE INTO $table (post_id, reader, kind, value, at) VALUES (%d, UNHEX(%s), %d, %d, %d)", ...array_merge( $mark, array( $index, time() ) ) ) );
			}
		} else {
			$changed = $wpdb->query( $wpdb->prepare( "DELETE FROM $table WHERE post_id = %d AND reader = UNHEX(%s) AND kind = %d AND value = %d", ...array_merge( $mark, array( $index ) ) ) );
		}
		if ( ! $changed ) {
			return rest_ensure_response( self::reactions( $post->ID ) );
		}
		Kivora_Throttle::hit( 'counter_hits' );
		if ( $add && $held ) {
			self::change( $post->ID, Kivora_Post_Data::META_REACTION_PREFIX . Kivora_Post_Data::REACTIONS[ $held - 1 ], -1 );
		}
		$value = self::change( $post->ID, Kivora_Post_Data::META_REACTION_PREFIX . $type, $add ? 1 : -1 );
		if ( is_wp_error( $value ) ) {
			return $value;
		}
		$counts          = self::reactions( $post->ID );
		$counts[ $type ] = $value;
		return rest_ensure_response( $counts );
	}

	private static function reactions( $post_id ) {
		$counts = array();
		foreach ( Kivora_Post_Data::REACTIONS as $kind ) {
			$counts[ $kind ] = Kivora_Post_Data::count( $post_id, Kivora_Post_Data::META_REACTION_PREFIX . $kind );
		}
		return $counts;
	}

	/** Only published posts are counted; anything else is as if it did not exist. */
	private static function published_post( $id ) {
		$post = get_post( (int) $id );
		if ( ! $post || 'post' !== $post->post_type || 'publish' !== $post->post_status ) {
			return Kivora_Messages::error( 'kivora_post_not_found', 'المقال غير موجود.', 404 );
		}
		return $post;
	}

	/**
	 * Adds $delta (+1 or -1) to a counter and returns its new value; a counter
	 * never goes below 0. LAST_INSERT_ID(expr) hands this connection the value
	 * its own UPDATE wrote, whatever other requests do meanwhile.
	 */
	private static function change( $post_id, $key, $delta ) {
		global $wpdb;
		$meta_id = self::counter_row( $post_id, $key );
		if ( ! $meta_id ) {
			return Kivora_Messages::error( 'kivora_counter_failed', 'تعذّر تحديث العدّاد.', 500 );
		}
		if ( $delta > 0 ) {
			$sql = "UPDATE {$wpdb->postmeta} SET meta_value = LAST_INSERT_ID(CAST(meta_value AS UNSIGNED) + 1) WHERE meta_id = %d";
		} else {
			$sql = "UPDATE {$wpdb->postmeta} SET meta_value = LAST_INSERT_ID(GREATEST(CAST(meta_value AS SIGNED) - 1, 0)) WHERE meta_id = %d";
		}
		$changed = $wpdb->query( $wpdb->prepare( $sql, $meta_id ) );
		if ( false === $changed ) {
			return Kivora_Messages::error( 'kivora_counter_failed', 'تعذّر تحديث العدّاد.', 500 );
		}
		if ( $changed > 0 ) {
			$value = (int) $wpdb->get_var( 'SELECT LAST_INSERT_ID()' );
		} else {
			// Nothing changed: a removal on a counter already at 0.
			$value = (int) $wpdb->get_var( $wpdb->prepare( "SELECT meta_value FROM {$wpdb->postmeta} WHERE meta_id = %d", $meta_id ) );
		}
		wp_cache_delete( $post_id, 'post_meta' );
		return max( 0, $value );
	}

	/**
	 * The meta_id of the counter's row, created at 0 on first use. Two first
	 * requests may arrive together and postmeta has no unique key, so the row
	 * is created under a named database lock: one row per counter, always.
	 */
	private static function counter_row( $post_id, $key ) {
		global $wpdb;
		$find = $wpdb->prepare(
			"SELECT meta_id FROM {$wpdb->postmeta} WHERE post_id = %d AND meta_key = %s ORDER BY meta_id LIMIT 1",
			$post_id,
			$key
		);
		$meta_id = (int) $wpdb->get_var( $find );
		if ( $meta_id ) {
			return $meta_id;
		}
		$lock = 'kivora_counter_' . md5( $wpdb->prefix . '|' . $post_id . '|' . $key );
		$wpdb->get_var( $wpdb->prepare( 'SELECT GET_LOCK(%s, 10)', $lock ) );
		$meta_id = (int) $wpdb->get_var( $find );
		if ( ! $meta_id ) {
			// A plain row rather than add_post_meta(): the counters also run
			// in the light entry, where the rest of the post API is not loaded.
			$wpdb->insert(
				$wpdb->postmeta,
				array(
					'post_id'    => $post_id,
					'meta_key'   => $key,
					'meta_value' => '0',
				),
				array( '%d', '%s', '%s' )
			);
			wp_cache_delete( $post_id, 'post_meta' );
			$meta_id = (int) $wpdb->get_var( $find );
		}
		$wpdb->get_var( $wpdb->prepare( 'SELECT RELEASE_LOCK(%s)', $lock ) );
		return $meta_id;
	}
}
